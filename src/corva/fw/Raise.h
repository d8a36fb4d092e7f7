#pragma once
// Failures of the configuration and XML code are reported at their throw site
// (the located report) and thrown as standard exceptions.

#include "corva/Throw.h"

#include <string>

// CORVA_FW_RAISE(domain_error, "corva::fw::Class::function", message)
#define CORVA_FW_RAISE(kind, function, message) ::corva::throw_##kind(CORVA_LOCATION(function), std::string(message))
