#pragma once

// Reading and binding of table rows, shared by the manager's source files.
#include <string>
#include <vector>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include "Utility/database/DXDBRecords.h"

namespace dxdb {

// The columns of DXDB_MESSAGE_COLUMNS, starting at `first`.
DXMessageRecord readMessage(const SQLite::Statement& statement, int first = 0);
// Binds parameters 1 to 17 in the order of DXDB_MESSAGE_COLUMNS.
void bindMessage(SQLite::Statement& statement, const DXMessageRecord& message);
// Every remaining row of a statement selecting DXDB_MESSAGE_COLUMNS.
std::vector<DXMessageRecord> readMessages(SQLite::Statement& statement);

// The member lists are kept joined with ",".
std::string joinList(const std::vector<std::string>& names);
std::vector<std::string> splitList(const std::string& text);

}  // namespace dxdb
