/*
 * Builds the homework publisher here, so the list's header need not include
 * AddzuoyeViewController.
 */
#include "App/School/Homework/xinzuoyeViewController.h"

#include "App/School/Publishing/AddzuoyeViewController.h"

std::shared_ptr<platform::ViewController> HomeworkListKind::makePublisher(const AppServicesPtr& services) {
    return std::make_shared<AddzuoyeViewController>(services);
}
