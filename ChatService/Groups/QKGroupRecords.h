#pragma once

// Groups to and from the account database's Group and Chatroom rows.
#include "ChatService/Groups/QKGroup.h"
#include "Utility/database/DXDBRecords.h"

class QKGroupInternal;

// The row of a driver's state; the occupant map is kept for the anonymous style only.
DXGroupRecord groupRecord(const QKGroupInternal& driver);
// The live group of the row's id with the row's state; null for an invalid id.
QKGroupPtr groupFromRecord(const DXGroupRecord& record);
