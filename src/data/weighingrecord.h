/*
 * Holds one shared set of column-name strings, so code that builds queries or reads records refers
 * to a constant instead of retyping a literal. A misspelt constant stops the build, whereas a
 * misspelt literal would surface only when the query or lookup runs. The header has no state and
 * no order of use.
 */
#pragma once
#include <QLatin1String>

namespace wb::wcol {

// Column names of a weighing record (weight, Tempweight, Fixedweight), spelt
// once for every screen that reads or writes them.
inline constexpr QLatin1String ID{"ID"};
// Each value repeats its identifier letter for letter, case and underscores included; keep the two
// equal when adding or renaming one. A QLatin1String only points at its literal, which lives as
// long as the program, so these can be kept or passed without copying.
inline constexpr QLatin1String Cust_Name{"Cust_Name"};
inline constexpr QLatin1String Driver_Name{"Driver_Name"};
inline constexpr QLatin1String Car_Type{"Car_Type"};
inline constexpr QLatin1String Cargo{"Cargo"};
inline constexpr QLatin1String City{"City"};
inline constexpr QLatin1String Rmk{"Rmk"};
inline constexpr QLatin1String Car_No{"Car_No"};
inline constexpr QLatin1String Mak_No{"Mak_No"};
inline constexpr QLatin1String In_Out_ext{"In_Out_ext"};
inline constexpr QLatin1String Car_W1{"Car_W1"};
inline constexpr QLatin1String Car_Date1{"Car_Date1"};
inline constexpr QLatin1String Car_Time1{"Car_Time1"};
inline constexpr QLatin1String Mak_W1{"Mak_W1"};
inline constexpr QLatin1String Mak_Date1{"Mak_Date1"};
inline constexpr QLatin1String Mak_Time1{"Mak_Time1"};
inline constexpr QLatin1String Car_W2{"Car_W2"};
inline constexpr QLatin1String Car_Date2{"Car_Date2"};
inline constexpr QLatin1String Car_Time2{"Car_Time2"};
inline constexpr QLatin1String Mak_W2{"Mak_W2"};
inline constexpr QLatin1String Mak_Date2{"Mak_Date2"};
inline constexpr QLatin1String Mak_Time2{"Mak_Time2"};
inline constexpr QLatin1String Car_Net{"Car_Net"};
inline constexpr QLatin1String Mak_Net{"Mak_Net"};
inline constexpr QLatin1String Total{"Total"};
inline constexpr QLatin1String ContainerName{"ContainerName"};
inline constexpr QLatin1String ContainerCount{"ContainerCount"};
inline constexpr QLatin1String FIRST_USER{"FIRST_USER"};
inline constexpr QLatin1String SECOND_USER{"SECOND_USER"};
inline constexpr QLatin1String del{"del"};
inline constexpr QLatin1String WNow{"WNow"};
inline constexpr QLatin1String Field1{"Field1"};
inline constexpr QLatin1String Field2{"Field2"};

}  // namespace wb::wcol
