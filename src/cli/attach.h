// Attaching a customer document to a filed revision: only a document the program could have
// made for that revision (its quote number, revision and verification code) is taken, unless
// forced, so a stray file never replaces what the customer was sent.
#pragma once

#include "cli/command.h"

namespace nolt::cli {

// `nolt quotations attach`.
command attachCommand();

}  // namespace nolt::cli
