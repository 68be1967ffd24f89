#pragma once

#include <string>

#include "Platform/Core/JsonFwd.h"

// Set-ups of two outside services that the app carries but does not start at launch.

// The hosted data store (it keeps the chat users' profiles): local cache on, the application
// id and client key of the settings `app.hostedStore.*`, this app opening reported, and new
// objects readable by everyone but written only by the user who made them.
void setupHostedDataStore(const platform::Json& launchOptions);

// Starts analytics with the key `app.analytics.appKey`, report policy 1, no channel and its
// log off, but only for the chat library's demo app (`app.analytics.demoBundleIdentifier`).
void setupAnalytics(const std::string& bundleIdentifier);
