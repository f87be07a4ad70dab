#pragma once
#include <QString>
#include <stdexcept>

// A failure that ends the current user action. The message is Russian, like the rest of the
// interface, and is shown by the failure guard in the error box.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};
