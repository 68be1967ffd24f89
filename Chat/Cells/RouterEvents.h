#pragma once

// The named events that bubbles and cells send up the responder chain (Responder::routerEvent)
// to the conversation screen, the only place that acts on them. Each name is a text equal to
// its constant's name. A message is named by its id under kMessageKey: the screen holds the
// rows and looks the message up, so no event carries a pointer.
namespace chatui::router {

inline constexpr const char* kRouterEventChatHeadImageTapEventName = "kRouterEventChatHeadImageTapEventName";
inline constexpr const char* kResendButtonTapEventName = "kResendButtonTapEventName";
inline constexpr const char* kRouterEventTextURLTapEventName = "kRouterEventTextURLTapEventName";
inline constexpr const char* kRouterEventMenuTapEventName = "kRouterEventMenuTapEventName";
inline constexpr const char* kRouterEventImageBubbleTapEventName = "kRouterEventImageBubbleTapEventName";
inline constexpr const char* kRouterEventChatCellVideoTapEventName = "kRouterEventChatCellVideoTapEventName";
inline constexpr const char* kRouterEventAudioBubbleTapEventName = "kRouterEventAudioBubbleTapEventName";
inline constexpr const char* kRouterEventLocationBubbleTapEventName = "kRouterEventLocationBubbleTapEventName";
inline constexpr const char* kRouterEventChatCellBubbleTapEventName = "kRouterEventChatCellBubbleTapEventName";

inline constexpr const char* kMessageKey = "message";
inline constexpr const char* kURLKey = "url";
inline constexpr const char* kTextKey = "text";
// The resend event names the message of the cell whose button was tapped.
inline constexpr const char* kShouldResendCellKey = "kShouldResendCell";

}  // namespace chatui::router
