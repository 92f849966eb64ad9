#pragma once
// The exception classes of the platform. Every failure in Glintara is an
// exception carrying a message text; the class name is reported by name
// (the error box shows only the message, picdump shows both).

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
    virtual const char* ClassName() const { return "Exception"; }
};

// Declares an exception class derived from Base that reports its own name.
#define GLINTARA_DECLARE_EXCEPTION(Name, Base)                                  \
    class Name : public Base {                                                  \
    public:                                                                     \
        using Base::Base;                                                       \
        const char* ClassName() const override { return #Name; }                \
    }

// The silent abort: the error box never shows it.
GLINTARA_DECLARE_EXCEPTION(EAbort, Exception);
GLINTARA_DECLARE_EXCEPTION(EAbstractError, Exception);
GLINTARA_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
GLINTARA_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);
GLINTARA_DECLARE_EXCEPTION(EOutOfResources, Exception);
GLINTARA_DECLARE_EXCEPTION(EOutOfMemory, Exception);
GLINTARA_DECLARE_EXCEPTION(EConvertError, Exception);
GLINTARA_DECLARE_EXCEPTION(EListError, Exception);
GLINTARA_DECLARE_EXCEPTION(EStreamError, Exception);
GLINTARA_DECLARE_EXCEPTION(EFOpenError, EStreamError);
GLINTARA_DECLARE_EXCEPTION(EFCreateError, EStreamError);
GLINTARA_DECLARE_EXCEPTION(EReadError, EStreamError);
GLINTARA_DECLARE_EXCEPTION(EWriteError, EStreamError);
GLINTARA_DECLARE_EXCEPTION(EResNotFound, Exception);
GLINTARA_DECLARE_EXCEPTION(EThread, Exception);

// The name of an exception's class: ours by name, anything else "Exception".
inline const char* ExceptionClassName(const std::exception& error)
{
    if (auto* own = dynamic_cast<const Exception*>(&error))
        return own->ClassName();
    return "Exception";
}

// Raises EAbstractError with the platform's text.
[[noreturn]] inline void AbstractError() { throw EAbstractError("Abstract Error"); }
