#include "TreeFile.h"

#include "Cp932.h"
#include "SafeFile.h"
#include "Settings.h"
#include "Text.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace kvr {
namespace {

const QString kTreeFileName = QStringLiteral("KVRTree.KVR");
const QString kBackupFileName = QStringLiteral("KVRTree.KVB");
// Beside the tree file, under names no save touches: the file found before
// Kavrun first saved here, and files that failed to load.
const QString kFoundFirstSuffix = QStringLiteral(".before-kavrun");
const QString kDamagedSuffix = QStringLiteral(".damaged-");
// The SHA-256 (hex) of the tree file Kavrun wrote last.
const QString kDigestSuffix = QStringLiteral(".sha256");
constexpr std::string_view kRootParentKey = "OYA";  // the parent key of a top-level node

constexpr qsizetype kSlotSize = 128;   // one slot per node; bytes 96-127 carry nothing
constexpr qsizetype kRecordSize = 96;  // the last slot may end right after its record
constexpr qint32 kMaxCount = 32767;    // the count is taken as a 16-bit signed number

struct Field {
    qsizetype offset;
    qsizetype width;
};
constexpr Field kCount{0, 4};        // signed 32-bit, little-endian
constexpr Field kOwner{4, 20};       // User_Name of the writer; never read
constexpr Field kParentKey{24, 20};  // "OYA" for a top-level node
constexpr Field kText{44, 30};
constexpr Field kKey{74, 20};
constexpr qsizetype kImage = 94;  // unsigned byte
constexpr qsizetype kSelectedImage = 95;

constexpr int kRootImage = 4;

// Failure descriptions in the words of Kavrun for Windows' runtime, which
// the load box shows after "Form Load ERROR ".
const QString kOverflow = QStringLiteral("オーバーフローしました。");
const QString kNoLastNode = QStringLiteral("オブジェクト変数または With ブロック変数が設定されていません。");
const QString kPastEnd = QStringLiteral("ファイルにこれ以上データがありません。");
const QString kElementNotFound = QStringLiteral("要素が見つかりません。");
const QString kKeyNotUnique = QStringLiteral("キーがコレクション内で一意ではありません。");

std::optional<std::string> encode(const QString& text)
{
    // Keys and most names are ASCII, the same in code page 932.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        std::string ascii(static_cast<std::size_t>(text.size()), '\0');
        std::transform(text.cbegin(), text.cend(), ascii.begin(),
                       [](QChar c) { return static_cast<char>(c.unicode()); });
        return ascii;
    }
    return cp932::fromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

// Left-aligned, cut to the field's width without splitting a two-byte
// character, padded with blanks.
void putField(char* record, Field field, std::string_view bytes)
{
    const std::string_view cut = cp932::cutToBytes(bytes, static_cast<std::size_t>(field.width));
    std::memset(record + field.offset, ' ', static_cast<std::size_t>(field.width));
    std::memcpy(record + field.offset, cut.data(), cut.size());
}

// Readers remove leading and trailing blanks (not NULs, not tabs).
std::string_view trimmedField(const char* record, Field field)
{
    std::string_view bytes(record + field.offset, static_cast<std::size_t>(field.width));
    while (!bytes.empty() && bytes.front() == ' ')
        bytes.remove_prefix(1);
    while (!bytes.empty() && bytes.back() == ' ')
        bytes.remove_suffix(1);
    return bytes;
}

bool isAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QString decodeField(std::string_view bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QString::fromStdU16String(cp932::toUtf16(bytes));
}

// Compares without decoding: most parent keys are ASCII.
bool fieldEquals(std::string_view bytes, const QString& text)
{
    if (isAscii(bytes))
        return text == QLatin1StringView(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return text == decodeField(bytes);
}

qint32 getCount(const char* record)
{
    const auto* p = reinterpret_cast<const unsigned char*>(record + kCount.offset);
    return static_cast<qint32>(static_cast<quint32>(p[0]) | static_cast<quint32>(p[1]) << 8
                               | static_cast<quint32>(p[2]) << 16 | static_cast<quint32>(p[3]) << 24);
}

void putCount(char* record, qint32 count)
{
    const auto value = static_cast<quint32>(count);
    for (int i = 0; i < 4; ++i)
        record[kCount.offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// What GetUserNameA gives for a name with characters outside the ANSI code
// page: each such character becomes "?".
QString withAnsiCharactersOnly(const QString& text)
{
    QString result;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, width);
        result += encode(character) ? character : QStringLiteral("?");
        i += width;
    }
    return result;
}

QString describeRecord(int record, const QString& detail)
{
    return QStringLiteral("レコード %1: %2").arg(record).arg(detail);
}

// A field for the user to read: a byte that is not code page 932 as <8F>
// instead of a replacement glyph.
QString readableField(std::string_view bytes)
{
    const QString decoded = decodeField(bytes);
    QString readable;
    for (const QChar c : decoded) {
        // cp932::toUtf16 gives a byte it cannot decode as U+DC00 + byte.
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            readable += QStringLiteral("<%1>").arg(c.unicode() - 0xDC00, 2, 16, QLatin1Char('0')).toUpper();
        else
            readable += c;
    }
    return readable;
}

TreeLoadResult failure(const QString& description, const QString& detail = QString())
{
    TreeLoadResult result;
    result.ok = false;
    result.error = description;
    result.detail = detail;
    return result;
}

QByteArray digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Copies the file that failed to load under a name with the time of the
// load; a second failure within the same second gets "-2", "-3", ...
void keepDamagedFile(const QString& path, const QDateTime& now, TreeLoadResult& result)
{
    const QString stem = path + kDamagedSuffix + now.toString(QStringLiteral("yyyyMMddHHmmss"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.keptCopyError = file.errorString();
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.keptCopyError = file.errorString();
        return;
    }
    for (int attempt = 1;; ++attempt) {
        const QString copy = attempt == 1 ? stem : stem + QStringLiteral("-%1").arg(attempt);
        if (QFileInfo::exists(copy))
            continue;
        const SafeFileResult written = writeFileSafely(copy, bytes);
        if (written.ok)
            result.keptCopy = copy;
        else
            result.keptCopyError = written.error;
        return;
    }
}

// Before a save replaces a tree file that Kavrun did not write (its digest
// is not the one recorded), the file is copied once to the before-kavrun
// name. A file that cannot be read cannot be told apart: it is copied too.
SafeFileResult keepFileFoundFirst(const QString& treePath, FileWriter& writer)
{
    const QString copyPath = treePath + kFoundFirstSuffix;
    if (QFileInfo::exists(copyPath))
        return {};
    QFile file(treePath);
    if (!file.open(QIODevice::ReadOnly))
        return {false,
                QStringLiteral("%1 を %2 に残せないため保存しません: %3")
                    .arg(kTreeFileName, QFileInfo(copyPath).fileName(), file.errorString())};
    const QByteArray found = file.readAll();
    QFile recorded(treePath + kDigestSuffix);
    if (recorded.open(QIODevice::ReadOnly) && recorded.readAll().trimmed() == digestOf(found))
        return {};
    return writeFileSafely(copyPath, found, QString(), writer);
}

}  // namespace

QString userNameFromSystem()
{
    QString name;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        name = QString::fromLocal8Bit(entry->pw_name);
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        if (const char* login = ::getlogin())
            name = QString::fromLocal8Bit(login);
    if (name.isEmpty())
        return QStringLiteral("KVR_Root");
    // The root shows its text as the tree file will give it back.
    return asCp932ReadsBack(withAnsiCharactersOnly(name));
}

bool encodeTreeFile(const NodeTree& tree, const QString& userName, QByteArray& bytes, QString& error)
{
    const std::optional<std::string> owner = encode(withAnsiCharactersOnly(userName));
    const int count = tree.size();
    if (count > kMaxCount) {
        // Such a file would load no node at all.
        error = QStringLiteral("フォルダーの数が %1 を超えているため保存できません。").arg(kMaxCount);
        return false;
    }
    QByteArray out(count * kSlotSize, '\0');
    for (int i = 0; i < count; ++i) {
        const Node* node = tree.at(i);
        const std::optional<std::string> text = encode(node->text);
        const std::optional<std::string> key = encode(node->key);
        // A top-level node that is not the root (only a hand-made file holds
        // one) is written like the root, so the file loads again.
        const bool topLevel = node->key.startsWith(QLatin1Char('A')) || !node->parent;
        const std::optional<std::string> parentKey = topLevel ? std::string(kRootParentKey) : encode(node->parent->key);
        if (!text || !key || !parentKey) {
            error = QStringLiteral(
                        "ノード「%1」(キー %2) の名前にはコードページ 932 で保存できない文字があります。"
                        "KVRTree.KVR は書き換えていません。")
                        .arg(node->text, node->key);
            return false;
        }
        char* record = out.data() + i * kSlotSize;
        putCount(record, count);
        putField(record, kOwner, owner ? *owner : std::string("KVR_Root"));
        putField(record, kParentKey, *parentKey);
        putField(record, kText, *text);
        putField(record, kKey, *key);
        record[kImage] = static_cast<char>(node->image & 0xFF);
        record[kSelectedImage] = static_cast<char>(node->selectedImage & 0xFF);
    }
    bytes = out;
    return true;
}

// The one path by which tree file bytes enter the program: nothing below
// reads past a record it has not checked is there.
TreeLoadResult decodeTreeFile(const QByteArray& bytes, NodeTree& tree)
{
    auto recordAt = [&](int index) -> const char* {
        const qsizetype offset = static_cast<qsizetype>(index) * kSlotSize;
        return bytes.size() - offset >= kRecordSize ? bytes.constData() + offset : nullptr;
    };
    const char* first = recordAt(0);
    if (!first)
        return failure(kPastEnd);
    const qint32 count = getCount(first);
    if (count > kMaxCount || count < -kMaxCount - 1)
        return failure(kOverflow, describeRecord(1, QStringLiteral("件数 %1").arg(count)));

    tree.reserve(tree.size() + std::max(count, 0));
    Node* lastParent = nullptr;
    for (int i = 0; i < count; ++i) {
        const char* record = recordAt(i);
        if (!record)
            return failure(kPastEnd, describeRecord(i + 1, QStringLiteral("件数 %1").arg(count)));
        const std::string_view parentKey = trimmedField(record, kParentKey);
        const std::string_view keyBytes = trimmedField(record, kKey);
        const std::string_view textBytes = trimmedField(record, kText);
        const QString key = decodeField(keyBytes);
        // Archive nodes are named after their key: share the string.
        const QString text = textBytes == keyBytes ? key : decodeField(textBytes);

        NodeTree::AddError added = NodeTree::AddError::None;
        if (parentKey == kRootParentKey) {
            added = tree.add(nullptr, key, text, kRootImage, kRootImage);
        } else {
            // Records of one folder's children follow each other: skip the lookup.
            if (!lastParent || !fieldEquals(parentKey, lastParent->key))
                lastParent = tree.find(decodeField(parentKey));
            Node* parent = lastParent;
            if (!parent)
                return failure(kElementNotFound,
                               describeRecord(i + 1, QStringLiteral("親キー ") + readableField(parentKey)));
            added = tree.add(parent, key, text, static_cast<unsigned char>(record[kImage]),
                             static_cast<unsigned char>(record[kSelectedImage]));
        }
        if (added == NodeTree::AddError::DuplicateKey)
            return failure(kKeyNotUnique, describeRecord(i + 1, QStringLiteral("キー ") + readableField(keyBytes)));
    }
    // The window makes the last node visible; with no node that step fails.
    if (count <= 0)
        return failure(kNoLastNode);
    return {};
}

TreeLoadResult Tree_File_LOAD(NodeTree& tree, const QString& userName, const QDateTime& now)
{
    const QString path = App_Path_GET() + kTreeFileName;
    const auto addRoot = [&] { tree.add(nullptr, QStringLiteral("A1"), userName, kRootImage, kRootImage); };
    if (!File_EXISTS(path)) {
        addRoot();
        return {};
    }
    TreeLoadResult result;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // A count above kMaxCount fails anyway, so no valid file is longer.
        const QByteArray bytes = file.read(static_cast<qint64>(kMaxCount) * kSlotSize);
        result = file.error() == QFileDevice::NoError ? decodeTreeFile(bytes, tree) : failure(file.errorString());
    } else {
        result = failure(file.errorString());
    }
    file.close();
    if (!result.ok)
        keepDamagedFile(path, now, result);
    // A file that yields no node at all (count 0, an unreadable first record)
    // would leave a tree without a root, where no folder can be made, and the
    // exit would save that empty tree for every later start. The file itself
    // is kept above; the workspace starts again from a root, as on a first start.
    if (tree.size() == 0)
        addRoot();
    return result;
}

TreeSaveResult Tree_File_SAVE(const NodeTree& tree, const QString& userName, FileWriter& writer)
{
    QByteArray bytes;
    QString error;
    if (!encodeTreeFile(tree, userName, bytes, error))
        return {false, error};
    const QString directory = App_Path_GET();
    const QString treePath = directory + kTreeFileName;
    if (QFileInfo::exists(treePath)) {
        const SafeFileResult kept = keepFileFoundFirst(treePath, writer);
        if (!kept.ok)
            return {false, kept.error};
    }
    const SafeFileResult written = writeFileSafely(treePath, bytes, directory + kBackupFileName, writer);
    if (!written.ok)
        return {false, written.error};
    // Without the digest the next save takes this file for one Kavrun did not
    // write and keeps a copy once more than needed; nothing is lost, so a
    // failure here does not fail the save.
    writeFileSafely(treePath + kDigestSuffix, digestOf(bytes) + '\n', QString(), writer);
    return {};
}

MessageBoxRequest treeLoadFailedBox(const TreeLoadResult& result)
{
    QString text = QStringLiteral("Form Load ERROR ") + QLatin1Char('\n') + result.error;
    QStringList second;
    if (!result.detail.isEmpty())
        second << QStringLiteral("(%1)").arg(result.detail);
    if (!result.keptCopy.isEmpty())
        second << QStringLiteral("読み込めなかったツリーファイルを次の名前で残しました:\n%1").arg(result.keptCopy);
    else if (!result.keptCopyError.isEmpty())
        second << QStringLiteral("読み込めなかったツリーファイルを残せませんでした: %1").arg(result.keptCopyError);
    if (!second.isEmpty())
        text += QStringLiteral("\n\n") + second.join(QLatin1Char('\n'));
    return {text, QStringLiteral("KVR Load Error"), BoxIcon::Question, BoxButtons::Ok, BoxAnswer::Ok};
}

qint16 File_EXISTS(const QString& path)
{
    if (path.isEmpty())
        return 0;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? -1 : 0;
}

}  // namespace kvr
