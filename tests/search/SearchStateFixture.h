#pragma once

// Registers the defaults a search state reads (as the query server does at start-up) before any
// state of a test is made.

#include "platform/defaults/UserDefaults.h"
#include "search/ZBSearchState.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

class SearchStateTest : public testing::Test {
public:
    static ZBSearchStateRef state(const QString& url) { return ZBSearchState::searchStateWithURLQuery(url); }
    static ZBSearchStateRef blank() { return ZBSearchState::blankSearchState(); }

protected:
    void SetUp() override { setTagSources(true, true); }
    void TearDown() override { setTagSources(true, true); }

    static void setTagSources(bool userTags, bool keywords)
    {
        UserDefaults::standardUserDefaults().registerDefaults({{"ZBCloudUserEntered", userTags},
                                                                {"ZBCloudKeywords", keywords},
                                                                {"ZBSearchStateAlwaysSearchSystemFiles", false},
                                                                {"ZBHomeFolder", "~"}});
    }
};
