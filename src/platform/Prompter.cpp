#include "Prompter.h"

namespace kvr {

Prompter::~Prompter() = default;

}  // namespace kvr
