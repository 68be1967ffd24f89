#pragma once
// What a board's grid card reports to its list: a tap on its delete button.

#include <cstddef>

#include "App/Community/Common/deleteActionSheet.h"

class PostCardOwner : public deleteActionSheetDelegate {
public:
    virtual void deleteTapped(std::size_t index) = 0;
};
