#pragma once

namespace wb {

class Database;

// The next ticket number: one more than the larger of the highest ID in
// weight and in Tempweight; 1 when both are empty. Fixedweight (ID 0) takes
// no part. Shared by every screen that hands out or shows ticket numbers.
int GetId(Database& db);

}  // namespace wb
