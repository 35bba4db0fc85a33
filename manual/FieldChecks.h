#pragma once
// The number fields of the block read and of the write dialog are checked the same way:
// in a fixed order, each refused when empty or when its number lies outside its bounds,
// the first refusal ending the checks.
#include <QString>

#include <limits>
#include <vector>

struct FieldCheck {
    QString text;
    int low = std::numeric_limits<int>::min();
    int high = std::numeric_limits<int>::max();
    // The message when the field is empty, and when its number is out of bounds.
    QString empty;
    QString range;
};

struct FieldResult {
    // The first field refused and why; -1 when every field passed.
    int failed = -1;
    QString message;
    // The numbers of the fields checked before the refusal, or of all fields.
    std::vector<int> values;
};

// Each number is converted as its check runs, so a text that is no signed 32-bit number
// throws its conversion error (StationError) before the fields after it are looked at.
FieldResult CheckFields(const std::vector<FieldCheck>& checks);
