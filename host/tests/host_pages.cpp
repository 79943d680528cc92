// What the web view gets from the shell: the page files of the record, and where it may go.

#include "host_fixture.hpp"

namespace {

using namespace host_test;

// Each test begins from start(), so serve and navigation_allowed are asked of a fake backend the
// host has already started.
class Pages : public HostTest {
 protected:
  void SetUp() override { start(); }
};

TEST_F(Pages, ThePageFilesAreServedWithTheTypesTheWebViewNeeds) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/src/main.js", "text/javascript"},
      {"/assets/parts/anchors.json", "application/json"},
      {"/assets/parts/long/body.png", "image/png"},
  };
  // The type is matched with find, not equality, so a served type that carries a parameter after
  // the expected one still passes.
  for (const Case& c : cases) {
    auto served = fake().serve(c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_FALSE(served->body.empty()) << c.path;
    EXPECT_NE(std::string(served->content_type).find(c.type), std::string::npos)
        << c.path << " " << served->content_type;
  }
  const std::string index(reinterpret_cast<const char*>(fake().serve("/index.html")->body.data()),
                          fake().serve("/index.html")->body.size());
  // The index page must name the script path that the second case serves, so the two lookups stay
  // in step.
  EXPECT_NE(index.find("src/main.js"), std::string::npos);
  for (const char* missing :
       {"/nope.html", "index.html", "/INDEX.HTML", "/index.html?desktop=1", ""}) {
    EXPECT_FALSE(fake().serve(missing)) << missing;
  }
}

TEST_F(Pages, TheWebViewStaysWithinTheAppsOwnPages) {
  // Unlike serve, navigation accepts the query string the host itself adds to the index page.
  EXPECT_TRUE(fake().navigation_allowed("fake://localhost/index.html?desktop=1"));
  EXPECT_TRUE(fake().navigation_allowed("fake://localhost/styles.html"));
  for (const char* away :
       {"https://example.com/", "fake://localhost.example.com/", "fake://other/index.html",
        "file:///etc/passwd", "javascript:alert(1)", ""}) {
    EXPECT_FALSE(fake().navigation_allowed(away)) << away;
  }
}

}  // namespace
