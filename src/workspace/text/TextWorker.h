#pragma once
// The text worker's main loop, apart from its main() so that tests can build
// a worker that also fails on purpose. It limits its own memory, walks the
// archive, unpacks each member into memory (no temporary file) and prints
// what extract makes of it.

#include "DocumentText.h"

#include <functional>

namespace kvr::text {

using Extractor = std::function<Extraction(const QString& name, const QByteArray& bytes)>;

int runTextWorker(int argc, char** argv, const Extractor& extract);

}  // namespace kvr::text
