#pragma once

// The library's result codes: plain ints, 0 success, the same numbers thrown in
// librarian::exception and carried in std::error_code of Orvane_category().
namespace librarian::result
{
inline constexpr int Ok = 0;
inline constexpr int LogicError = 1;
inline constexpr int WrongValueType = 2;
inline constexpr int PrepareFailed = 3;
inline constexpr int StepFailed = 4;
inline constexpr int UnbindableValue = 5;
inline constexpr int UnreadableType = 6;
inline constexpr int BindRefused = 7;
inline constexpr int NoRow = 9;
inline constexpr int ReadOnly = 16;
inline constexpr int NoStatement = 24;
inline constexpr int Busy = 25;
inline constexpr int Interrupted = 29;
inline constexpr int NewerDatabase = 68;
inline constexpr int NoMigrationDatabase = 73;
inline constexpr int UnknownSchemaType = 81;
inline constexpr int NullValue = 87;
// An operation this kind of column does not have.
inline constexpr int NotSupported = 88;
inline constexpr int ConstraintViolated = 92;
// A key column is NULL without waiting for a value: a failed read left it so.
inline constexpr int NullKey = 93;
inline constexpr int NotANumber = 94;
inline constexpr int IntegrityCheckFailed = 97;
inline constexpr int OpenFailed = 98;
inline constexpr int NotOpen = 100;
inline constexpr int CreateDirectoryFailed = 109;
inline constexpr int NoLibrarian = 110;
inline constexpr int NoDatabaseToPrepareOn = 113;
inline constexpr int PoolDisposed = 114;
inline constexpr int InvalidStoredVersion = 123;
inline constexpr int ClearBindingsFailed = 145;
inline constexpr int MigrationNeeded = 148;
} // namespace librarian::result
