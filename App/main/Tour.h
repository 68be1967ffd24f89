#pragma once

#include <functional>
#include <string>
#include <vector>

// The demonstration account the tour logs in with (a parent of the backend seed).
inline constexpr const char* kTourUser = "13900000001";
inline constexpr const char* kTourPassword = "123456";

// One part of the headless tour: a UI script, and an optional step run before it outside the
// app (another device logging in, say), which fails the tour with `error` when it answers false.
struct TourPart {
    std::string name;
    std::string script;
    std::function<bool(std::string* error)> before;
};

// The headless tour, in order. The main road launches the app, walks the guide pages, logs the
// tour parent in and shows the home screen and the side menu. Every area's part then starts on
// the home screen, logged in as the tour parent with the menu closed, and ends there again (a
// part that needs another role logs out, in as that role, and back as the parent at its end).
// The takeover road comes last: another device logs the account in, the menu's home row meets
// "UserStatusIsSame" and the login screen comes back.
std::vector<TourPart> kindergartenTour();

// The parts one of `count` shards of the tour runs, so shards can run side by side: the main
// road, then every `count`-th area part from the `index`-th on, in tour order (the takeover road,
// being last, stays last in its shard). Empty when the index is not below the count.
std::vector<TourPart> tourShard(const std::vector<TourPart>& tour, std::size_t index, std::size_t count);
