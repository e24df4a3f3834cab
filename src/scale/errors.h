#pragma once
#include <QString>
#include <stdexcept>

namespace wb::scale {

// A property write that was refused. The writer gets the number and the
// description, as the serial component and the controls report them.
class PropertyError : public std::runtime_error {
public:
    PropertyError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), number_(number), description_(description) {}
    int number() const { return number_; }
    const QString& description() const { return description_; }

private:
    int number_;
    QString description_;
};

namespace err {
constexpr int InvalidProcedureCall = 5;
constexpr int InvalidPropertyValue = 380;
constexpr int SetNotSupportedAtRunTime = 382;
constexpr int SetNotPermitted = 387;
constexpr int InvalidPortNumber = 8002;
constexpr int PortAlreadyOpen = 8005;
constexpr int PortNotAvailable = 8010;
}  // namespace err

}  // namespace wb::scale
