#ifndef REGISTRATIONABORTEXCEPTION_H
#define REGISTRATIONABORTEXCEPTION_H

#include <exception>

// The cancel signal of a registration: thrown by a RegistrationListener's
// update and caught by the registration driver, which then finishes with the
// best parameters of the running level.
class RegistrationAbortException : public std::exception {
public:
    ~RegistrationAbortException() override;
    const char* what() const noexcept override;
};

#endif
