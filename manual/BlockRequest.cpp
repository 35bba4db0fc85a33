#include "manual/BlockRequest.h"

#include "base/Convert.h"
#include "base/StationError.h"
#include "config/ValueKeys.h"
#include "manual/FieldChecks.h"

namespace {

// The function as typed, when it is a number: coils and discrete inputs take more in one
// request than registers. A text that is no number throws only where the function is
// checked, after the other fields.
bool ReadsBits(const QString& function)
{
    try {
        return IsBitCommand(StrToInt(function));
    } catch (const StationError&) {
        return false;
    }
}

} // namespace

BlockRequest CheckBlockRead(const QString& slave, const QString& start, const QString& quantity,
                            const QString& function)
{
    const bool bits = ReadsBits(function);
    const FieldResult fields = CheckFields({
        {slave, 1, BlockSlaveMax, QStringLiteral("Modbus addres cannot be empty"),
         QStringLiteral("Modbus address error,Please input 1 ~ 247")},
        {start, 0, BlockStartMax, QStringLiteral("Register start addres cannot be empty"),
         QStringLiteral("Register start addres error,Please input 0 ~ 247")},
        {quantity, 1, bits ? BlockBitsMax : BlockQuantityMax, QStringLiteral("Register quantity cannot be empty"),
         bits ? QStringLiteral("Register quantity error, Please input 1 ~ %1").arg(BlockBitsMax)
              : QStringLiteral("Register quantity error, Please input 1 ~ 247")},
    });
    BlockRequest request;
    if (fields.failed >= 0) {
        static const BlockField order[] = {BlockField::Slave, BlockField::Start, BlockField::Quantity};
        request.refused = order[fields.failed];
        request.message = fields.message;
        return request;
    }
    request.slave = fields.values[0];
    request.start = fields.values[1];
    request.quantity = fields.values[2];
    request.function = StrToInt(function);
    // Any other code would send no request and list a buffer of zeros as if read.
    if (!IsReadCommand(request.function)) {
        request.refused = BlockField::Function;
        request.message = QStringLiteral("Function code is 3 or 4");
    }
    return request;
}
