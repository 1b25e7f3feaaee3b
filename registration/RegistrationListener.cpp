/*
 * Gives the listener interface's virtual destructor its single out-of-line definition.
 */
#include "RegistrationListener.h"

RegistrationListener::~RegistrationListener() = default;
