/*
 * Puts request outcomes into words, judges a call by its list of requests and supplies the answers
 * of a line that lacks the optional calls. Ok and Failure must agree: a result without requests
 * counts as failed, with NotOpen as its reason.
 */
#include "link/ModbusLine.h"

namespace {

// The standard names of the exception codes; a code without one is shown by number.
QString ExceptionName(int code)
{
    switch (code) {
    case 1: return QStringLiteral("illegal function");
    case 2: return QStringLiteral("illegal data address");
    case 3: return QStringLiteral("illegal data value");
    case 4: return QStringLiteral("server device failure");
    case 5: return QStringLiteral("acknowledge");
    case 6: return QStringLiteral("server device busy");
    case 8: return QStringLiteral("memory parity error");
    case 10: return QStringLiteral("gateway path unavailable");
    case 11: return QStringLiteral("gateway target device failed to respond");
    // Empty tells FailureText to leave out the brackets: code 7 gives "exception 7", code 2
    // "exception 2 (illegal data address)".
    default: return QString();
    }
}

} // namespace

QString FailureText(const RequestOutcome& outcome)
{
    switch (outcome.failure) {
    case LineFailure::None: return QString();
    case LineFailure::NoAnswer: return QStringLiteral("no answer");
    case LineFailure::CrcError: return QStringLiteral("CRC error");
    case LineFailure::Exception: {
        const QString name = ExceptionName(outcome.exception);
        const QString text = QStringLiteral("exception %1").arg(outcome.exception);
        return name.isEmpty() ? text : text + QStringLiteral(" (") + name + QLatin1Char(')');
    }
    case LineFailure::WrongReply: return QStringLiteral("wrong reply");
    case LineFailure::NotOpen: return QStringLiteral("line not open");
    case LineFailure::Other: return QStringLiteral("other (") + outcome.detail + QLatin1Char(')');
    }
    // Reached only by a value outside the enumeration, as each case above returns.
    return QString();
}

bool LineResult::Ok() const
{
    // Without this test the loop would find no failure and an empty result would pass as a
    // success.
    if (requests.empty())
        return false;
    for (const RequestOutcome& request : requests)
        if (!request.Ok())
            return false;
    return true;
}

RequestOutcome LineResult::Failure() const
{
    // The earliest failure wins, even if later requests failed for other reasons.
    for (const RequestOutcome& request : requests)
        if (!request.Ok())
            return request;
    if (requests.empty())
        return RequestOutcome{LineFailure::NotOpen, 0, {}, 0};
    // A default outcome carries LineFailure::None, so its Ok() is true.
    return RequestOutcome{};
}

namespace {

LineResult NotSupported()
{
    LineResult result;
    // One failed entry rather than an empty list, which Failure would report as "line not open".
    result.requests.push_back(RequestOutcome{LineFailure::Other, 0, QStringLiteral("not supported"), 0});
    return result;
}

} // namespace

// Not pure virtual, so a line without this call still compiles and answers with a failure; the
// same holds for the two below.
LineResult ModbusLine::ReadBits(int, int, int, int)
{
    return NotSupported();
}

LineResult ModbusLine::WriteCoil(int, int, bool)
{
    return NotSupported();
}

LineResult ModbusLine::WriteRegisters(int, int, const std::vector<quint16>&)
{
    return NotSupported();
}
