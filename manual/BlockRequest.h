#pragma once
// The block read's request, decided from the texts of its four fields, and the lines
// that list what it read. No window is needed for either.
#include "link/ModbusLine.h"
#include "manual/BlockListing.h"

#include <QString>

// The bounds of a block read: slave addresses 1 to 247, the first register 0 to 247,
// 1 to 247 registers (the library splits reads longer than one Modbus request).
constexpr int BlockSlaveMax = 247;
constexpr int BlockStartMax = 247;
constexpr int BlockQuantityMax = 247;
// Coils and discrete inputs: as many as one request carries.
constexpr int BlockBitsMax = MaxReadBits;
// ReadValues and the reply buffer have one place more than a read can fill.
constexpr int ReadValuesSize = 248;

// The field that refused the read, named for what it holds.
enum class BlockField { None, Slave, Start, Quantity, Function };

struct BlockRequest {
    BlockField refused = BlockField::None;
    QString message;
    int slave = 0;
    int start = 0;
    int quantity = 0;
    // 1: coils, 2: discrete inputs, 3: holding registers, 4: input registers.
    int function = 0;
};

// Checks the slave address, the start register and the quantity in that order, then
// the function code ("03" and a typed "3" give 3; 1 and 2 read up to BlockBitsMax
// bits). Every refusal comes before any request, so nothing has changed when one is
// made. A text that is no number throws its conversion error.
BlockRequest CheckBlockRead(const QString& slave, const QString& start, const QString& quantity,
                            const QString& function);
