/*
 * Configures two shared services, the hosted data store and analytics, from the deployment
 * settings; neither function depends on the other. A setting that is absent is passed on as an
 * empty string, so neither function reports it.
 */
#include "App/Launch/OutsideServiceSetups.h"

#include "Platform/Core/Bundle.h"
#include "Platform/Device/AnalyticsService.h"
#include "Platform/Device/HostedDataStore.h"

using platform::DeploymentSettings;

void setupHostedDataStore(const platform::Json& launchOptions) {
    auto& store = platform::HostedDataStore::shared();
    store.enableLocalDatastore();
    store.setApplicationId(DeploymentSettings::string("app.hostedStore.applicationId").value_or(""),
                           DeploymentSettings::string("app.hostedStore.clientKey").value_or(""));
    store.trackAppOpenedWithLaunchOptions(launchOptions);
    // A profile anyone could overwrite would let any user rename or re-picture another.
    store.setDefaultACL({.publicRead = true, .publicWrite = false, .currentUserReadWrite = true});
}

void setupAnalytics(const std::string& bundleIdentifier) {
    // Exact, case-sensitive match; any other bundle identifier returns here, before the shared
    // analytics object is even fetched.
    if (bundleIdentifier != DeploymentSettings::string("app.analytics.demoBundleIdentifier").value_or("")) return;
    auto& analytics = platform::AnalyticsService::shared();
    analytics.startWithAppkey(DeploymentSettings::string("app.analytics.appKey").value_or(""), 1, "");
    analytics.setLogEnabled(false);
}
