/*
 * Lets Label fill the render node first, then sets the outline on its text, if there is any.
 */
#include "App/Community/Common/shadowLbl.h"

using namespace platform;

void shadowLbl::renderContent(RenderNode& node) const {
    if (!strokeColor_) strokeColor_ = Color::white();
    if (strokeSize_ == 0) strokeSize_ = 2;
    Label::renderContent(node);
    if (node.text) node.text->outline = TextOutline{*strokeColor_, double(strokeSize_)};
}
