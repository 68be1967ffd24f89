#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "App/Backend/achieveJsonData.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Net/HttpClient.h"
#include "Testing/BackendSim/BackendSim.h"

// For the simulator's tests: requests over loopback as the app sends them, signed by the app's
// own signing code.
namespace backendsim {

// The parameters with more keys set over them.
inline platform::Json with(platform::Json parameters, const platform::Json& extra) {
    parameters.update(extra);
    return parameters;
}

class SimClient {
protected:
    virtual ~SimClient() = default;
    virtual BackendSim& simulator() = 0;

    platform::HttpResponse fetch(platform::HttpRequest request) {
        std::optional<platform::HttpResponse> answer;
        if (!client_) client_ = std::make_unique<platform::HttpClient>();
        client_->send(std::move(request), [&](platform::HttpResponse response) { answer = std::move(response); });
        EXPECT_TRUE(platform::pumpUntil([&] { return answer.has_value(); }));
        return answer.value_or(platform::HttpResponse{});
    }

    std::string signedUrl(const std::string& action, const platform::Json& parameters) {
        return simulator().baseUrl() + "/api/ServiceCenter.do?action=" + action + "&format=json&pv=1.0&" +
               achieveJsonData::getDataStr(parameters);
    }

    platform::Json call(const std::string& action, const platform::Json& parameters, const std::string& method = "GET") {
        auto url = signedUrl(action, parameters);
        auto response = fetch(method == "GET" ? platform::HttpRequest::get(url) : platform::HttpRequest::post(url));
        EXPECT_EQ(response.status, 200) << action << ": " << response.body;
        return platform::json::parse(response.body).value_or(platform::Json());
    }

    // The session parameters of a login as the client sends them.
    platform::Json login(const std::string& user, const std::string& stamp, const std::string& password = "123456") {
        platform::Json parameters = {{"un", user}, {"up", password}, {"us", stamp}};
        auto answer = call("getLogin", parameters);
        EXPECT_EQ(answer["result"].size(), 1u) << answer.dump();
        parameters["hi"] = answer["result"][0].value("school_id", "");
        parameters["li"] = answer["result"][0].value("class_id", "");
        return parameters;
    }

    // Closes the kept-alive connections, so that a simulator stops at once (call it before one
    // goes).
    void hangUp() { client_.reset(); }

private:
    std::unique_ptr<platform::HttpClient> client_;
};

}  // namespace backendsim
