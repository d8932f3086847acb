#include "ArchiverApi.h"

namespace kvr {

ArchiverApi::~ArchiverApi() = default;

}  // namespace kvr
