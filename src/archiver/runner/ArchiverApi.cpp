/*
 * Holds what archiver implementations share: the questions asked back while a command runs, and
 * the step that turns its failures into one outcome per member. With nobody installed to answer,
 * existing files are kept and the work goes on. memberOutcomes() needs the listing as a bridge,
 * because failures carry the decoded name while callers ask by stored bytes.
 */
#include "ArchiverApi.h"

#include "Prompter.h"
#include "Unlha.h"

#include <algorithm>

namespace kvr {

ArchiverApi::~ArchiverApi() = default;

OverwriteAnswer ArchiverApi::askOverwrite(const QString& path)
{
    return m_overwritePrompter ? m_overwritePrompter->askOverwrite(path) : OverwriteAnswer::No;
}

bool ArchiverApi::reportProgress(const ArchiverProgress& progress)
{
    return !m_progressListener || m_progressListener(progress);
}

// m_previous is a copy taken before the new listener goes in, so nested scopes must end in reverse
// order to restore correctly.
ScopedProgressListener::ScopedProgressListener(ArchiverApi& archiver, ArchiverProgressListener listener)
    : m_archiver(archiver), m_previous(archiver.progressListener())
{
    m_archiver.setProgressListener(std::move(listener));
}

ScopedProgressListener::~ScopedProgressListener()
{
    m_archiver.setProgressListener(std::move(m_previous));
}

QVector<MemberOutcome> memberOutcomes(const ArchiveMemberList& listing, const QList<QByteArray>& storedNames,
                                      const QList<ArchiverMemberFailure>& failures)
{
    QVector<MemberOutcome> outcomes;
    auto outcomeOf = [&failures](const ArchiveMember& member) {
        MemberOutcome outcome;
        outcome.storedName = member.storedName;
        // The first failure under a name wins; with none, result and cause stay 0, which means
        // success.
        for (const ArchiverMemberFailure& failure : failures)
            if (failure.member == member.name) {
                outcome.result = failure.result;
                outcome.cause = failure.cause;
                outcome.text = failure.text;
                break;
            }
        return outcome;
    };
    if (storedNames.isEmpty()) {
        for (const ArchiveMember& member : listing.members)
            outcomes.append(outcomeOf(member));
        return outcomes;
    }
    // Outcomes follow the order asked for, and a name given twice gets two.
    for (const QByteArray& name : storedNames) {
        const auto member = std::find_if(listing.members.begin(), listing.members.end(),
                                         [&name](const ArchiveMember& each) { return each.storedName == name; });
        if (member == listing.members.end())
            outcomes.append({name, UNLHA_MEMBER_NOT_FOUND, UNLHA_CAUSE_OTHER, QString()});
        else
            outcomes.append(outcomeOf(*member));
    }
    return outcomes;
}

}  // namespace kvr
