#include "link/ModbusLine.h"

namespace {

QString ExceptionName(int code)
{
    switch (code) {
    case 1: return QStringLiteral("illegal function");
    case 2: return QStringLiteral("illegal data address");
    case 3: return QStringLiteral("illegal data value");
    case 4: return QStringLiteral("slave device failure");
    case 5: return QStringLiteral("acknowledge");
    case 6: return QStringLiteral("slave device busy");
    case 8: return QStringLiteral("memory parity error");
    case 10: return QStringLiteral("gateway path unavailable");
    case 11: return QStringLiteral("gateway target failed to respond");
    default: return QStringLiteral("unknown");
    }
}

} // namespace

QString FailureText(const RequestOutcome& outcome)
{
    switch (outcome.failure) {
    case LineFailure::None: return QStringLiteral("ok");
    case LineFailure::NoAnswer: return QStringLiteral("no answer");
    case LineFailure::CrcError: return QStringLiteral("CRC error");
    case LineFailure::Exception:
        return QStringLiteral("exception %1 (%2)").arg(outcome.exception).arg(ExceptionName(outcome.exception));
    case LineFailure::WrongReply: return QStringLiteral("wrong reply");
    case LineFailure::NotOpen: return QStringLiteral("line not open");
    case LineFailure::Other: return QStringLiteral("other (%1)").arg(outcome.detail);
    }
    return {};
}

bool LineResult::Ok() const
{
    return Failure().Ok();
}

RequestOutcome LineResult::Failure() const
{
    for (const RequestOutcome& r : requests)
        if (!r.Ok())
            return r;
    return {};
}
