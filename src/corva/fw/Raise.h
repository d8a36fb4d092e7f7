#pragma once
// Failures of the configuration and XML code are reported at their throw site
// and thrown as standard exceptions.

#include <stdexcept>
#include <string>

// CORVA_FW_RAISE(domain_error, "corva::fw::Class::function", message)
#define CORVA_FW_RAISE(kind, function, message) throw std::kind(std::string(message))
