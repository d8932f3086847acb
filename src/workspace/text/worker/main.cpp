/*
 * Runs the worker's loop with extractText as its extractor.
 */
#include "TextWorker.h"

int main(int argc, char** argv)
{
    return kvr::text::runTextWorker(
        argc, argv, [](const QString& name, const QByteArray& bytes) { return kvr::text::extractText(name, bytes); });
}
