/*
 * Turns exceptions into sentences for the operator, and runs actions so that what they throw ends
 * in a message.
 */
#include "common/failure.h"

#include "common/prompter.h"

namespace wb {

QString failureText(std::exception_ptr error) {
    try {
        // A null pointer throws nothing and falls through to the general sentence at the end.
        // Failure and bad_alloc must be caught before std::exception, their base.
        if (error) std::rethrow_exception(error);
    } catch (const Failure& f) {
        return f.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("لا توجد ذاكرة كافية لإتمام العملية");
    } catch (const std::exception& e) {
        return QStringLiteral("حدث خطأ غير متوقع ولم تتم العملية:\n%1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
    }
    return QStringLiteral("حدث خطأ غير متوقع ولم تتم العملية");
}

bool guarded(Prompter& prompter, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (...) {
        prompter.critical(failureText(std::current_exception()));
        return false;
    }
}

}  // namespace wb
