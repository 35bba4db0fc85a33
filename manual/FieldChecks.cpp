/*
 * Checks number fields in turn and stops at the first refusal, leaving the numbers accepted so far
 * in the result.
 */
#include "manual/FieldChecks.h"

#include "base/Convert.h"

FieldResult CheckFields(const std::vector<FieldCheck>& checks)
{
    FieldResult result;
    for (const FieldCheck& check : checks) {
        // Each earlier field added one number, so the count is this field's index: 2 for the
        // third.
        const int index = int(result.values.size());
        if (check.text.isEmpty()) {
            result.failed = index;
            result.message = check.empty;
            return result;
        }
        const int value = StrToInt(check.text);
        if (value < check.low || value > check.high) {
            result.failed = index;
            result.message = check.range;
            return result;
        }
        result.values.push_back(value);
    }
    return result;
}
