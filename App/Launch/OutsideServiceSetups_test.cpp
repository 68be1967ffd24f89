/*
 * Runs both set-ups against the shared service objects and reads the result back from those same
 * objects. Since they outlive a test, the fixture resets them before and after each one.
 */
#include "App/Launch/OutsideServiceSetups.h"

#include <gtest/gtest.h>

#include "Platform/Core/Json.h"
#include "Platform/Device/AnalyticsService.h"
#include "Platform/Device/HostedDataStore.h"

namespace {

using namespace platform;

class OutsideServiceSetupsTest : public testing::Test {
protected:
    void SetUp() override {
        HostedDataStore::shared().reset();
        AnalyticsService::shared().reset();
    }
    // The same reset again, so that no configured service is left behind for other tests of the
    // process.
    void TearDown() override { SetUp(); }
};

TEST_F(OutsideServiceSetupsTest, HostedStoreIsSetUpFromTheSettingsWithOwnerOnlyWrites) {
    const Json options{{"remoteNotification", {{"aps", {{"alert", "hi"}}}}}};
    setupHostedDataStore(options);
    const auto& store = HostedDataStore::shared();
    EXPECT_TRUE(store.isLocalDatastoreEnabled());
    EXPECT_EQ(store.applicationId(), "Xq4Lr7Tm2Wz9Kp3Hv6Nc8Bd1Fs5Gy0Ja7Ue2Ro4M");
    EXPECT_EQ(store.clientKey(), "Pk8Dn3Vw6Yb1Qe9Ht4Lz7Cm2Rf5Xs0Ug3Ja8Wo6N");
    // Compares the whole list, so a second report of the same opening would fail too.
    EXPECT_EQ(store.appOpenings(), std::vector<Json>{options});
    EXPECT_TRUE(store.defaultACL().publicRead);
    EXPECT_FALSE(store.defaultACL().publicWrite);
    EXPECT_TRUE(store.defaultACL().currentUserReadWrite);
}

TEST_F(OutsideServiceSetupsTest, AnalyticsStartsOnlyForTheDemoApp) {
    setupAnalytics("com.velto.kindergarten");
    EXPECT_EQ(AnalyticsService::shared().startCount(), 0);

    // Switched on beforehand, so the false read at the end can come only from the set-up.
    AnalyticsService::shared().setLogEnabled(true);
    setupAnalytics("com.quorvix.chatdemo");
    const auto& analytics = AnalyticsService::shared();
    EXPECT_EQ(analytics.startCount(), 1);
    EXPECT_EQ(analytics.appKey(), "5f1f21f96588ad46ffc64281");
    EXPECT_EQ(analytics.reportPolicy(), 1);
    EXPECT_EQ(analytics.channelId(), "");
    EXPECT_FALSE(analytics.isLogEnabled());
}

}  // namespace
