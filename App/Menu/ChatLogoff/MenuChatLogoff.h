#pragma once
// Gives the side menu its chat log-off (used when the account is taken over elsewhere): the
// chat library's blocking log-off that also unbinds the push token.
void installMenuChatLogoff();
