/*
 * Supplies the cancel signal's text as a literal, allocating nothing.
 */
#include "RegistrationAbortException.h"

RegistrationAbortException::~RegistrationAbortException() = default;

const char* RegistrationAbortException::what() const noexcept
{
    return "RegistrationAbortException";
}
