// Public and private variables, their lifetimes and the procedure stack.
#include <gtest/gtest.h>

#include "runtime/expr/variables.h"

namespace rt {
namespace {

class Variables : public ::testing::Test {
 protected:
  // Resetting before and after keeps variables and procedure frames from one test out of the next.
  void SetUp() override { reset_variables(); }
  void TearDown() override { reset_variables(); }
};

// Gives -1 for a missing or non-numeric variable, so a wrong result fails the comparison instead
// of dereferencing null.
double num(std::string_view name) {
  Value* v = find_var(name);
  return v && v->is_num() ? v->num : -1;
}

// Keys are upper case and cut to ten characters, so any longer spelling matching those ten finds
// the variable, while a shorter prefix does not.
TEST_F(Variables, NamesCountTenCharactersWithoutCase) {
  EXPECT_EQ(var_key("defzipdrive"), "DEFZIPDRIV");
  EXPECT_EQ(var_key("a_b1"), "A_B1");
  set_var("defzipdrive", Value::chr("A:"));
  ASSERT_NE(find_var("DEFZIPDRIV"), nullptr);
  EXPECT_EQ(find_var("DefZipDrivX")->str, "A:");
  EXPECT_EQ(find_var("defzip"), nullptr);
}

// A new public starts as logical false, survives the end of the procedure that declared it, and
// redeclaring it keeps its value.
TEST_F(Variables, PublicStartsFalseAndOutlivesProcedures) {
  {
    Procedure p("setup");
    declare_public("drive");
    EXPECT_TRUE(find_var("DRIVE")->is_logic());
    EXPECT_FALSE(find_var("DRIVE")->logic);
    set_var("drive", Value::chr("A"));
    declare_public("drive");  // declaring again keeps the value
    EXPECT_EQ(find_var("drive")->str, "A");
  }
  ASSERT_NE(find_var("drive"), nullptr);
  EXPECT_EQ(find_var("drive")->str, "A");
}

// Assigning a visible name changes it in place; assigning an unknown name creates a private owned
// by the current procedure, released when that Procedure object is destroyed.
TEST_F(Variables, AssignmentCreatesPrivateVisibleToCalleesAndReleasedOnReturn) {
  {
    Procedure outer("outer");
    set_var("choice", Value::number(1));
    {
      Procedure inner("inner");
      EXPECT_EQ(num("choice"), 1);  // the caller's private is visible
      set_var("choice", Value::number(2));  // and assigned, not hidden
      set_var("temp", Value::number(9));    // created by the callee: its own
    }
    EXPECT_EQ(num("choice"), 2);
    EXPECT_EQ(find_var("temp"), nullptr);
  }
  EXPECT_EQ(find_var("choice"), nullptr);
}

TEST_F(Variables, PrivateHidesOuterVariableUntilReturn) {
  declare_public("norm");
  set_var("norm", Value::chr("w/b"));
  Value* outer = find_var("norm");
  {
    Procedure p("colours");
    // The new private starts nil unless given a value and hides the outer variable only until its
    // procedure returns.
    declare_private("norm");
    EXPECT_TRUE(find_var("norm")->is_nil());
    set_var("norm", Value::chr("n/w"));
    {
      Procedure q("deeper");
      declare_private("norm", Value::chr("x"));
      EXPECT_EQ(find_var("norm")->str, "x");
    }
    EXPECT_EQ(find_var("norm")->str, "n/w");
    EXPECT_EQ(outer->str, "w/b");  // a pointer to the hidden variable stays valid
  }
  EXPECT_EQ(find_var("norm"), outer);
  EXPECT_EQ(outer->str, "w/b");
}

// With no frame the name is "<startup>" and depth 0; each frame's line starts at 0, and the
// caller's noted line returns after the callee ends.
TEST_F(Variables, ProcedureNameAndLine) {
  EXPECT_EQ(current_procedure(), "<startup>");
  EXPECT_EQ(call_depth(), 0);
  {
    Procedure p("custedit");
    EXPECT_EQ(current_procedure(), "CUSTEDIT");
    EXPECT_EQ(current_line(), 0);
    EXPECT_EQ(call_depth(), 1);
    auto here = std::source_location::current();
    note_line(here);
    EXPECT_EQ(current_line(), int(here.line()));
    {
      Procedure q("view");
      EXPECT_EQ(current_line(), 0);
    }
    EXPECT_EQ(current_procedure(), "CUSTEDIT");
    EXPECT_EQ(current_line(), int(here.line()));
  }
  EXPECT_EQ(current_procedure(), "<startup>");
}

TEST_F(Variables, VisibleVarsInCreationOrderInnerHidingOuter) {
  declare_public("b");
  set_var("a", Value::number(1));
  // This frame lasts to the end of the test, so TearDown's reset removes it.
  Procedure p("p");
  declare_private("b", Value::number(2));
  set_var("c", Value::number(3));
  // Order follows when each visible variable was created: public b came first but is hidden, so
  // the private b, made after a, sits second.
  auto vars = visible_vars();
  ASSERT_EQ(vars.size(), 3u);
  EXPECT_EQ(vars[0].name, "A");
  EXPECT_EQ(vars[1].name, "B");
  EXPECT_FALSE(vars[1].is_public);
  EXPECT_EQ(vars[1].value->num, 2);
  EXPECT_EQ(vars[2].name, "C");
  // Releasing the private uncovers the public, which moves to the front because it was created
  // before a.
  release_var("b");
  vars = visible_vars();
  ASSERT_EQ(vars.size(), 3u);
  EXPECT_EQ(vars[0].name, "B");  // the public, created first
  EXPECT_TRUE(vars[0].is_public);
}

}  // namespace
}  // namespace rt
