/*
 * Checks that Result tells success from failure for copyable, same-typed, move-only and void
 * values.
 */
#include "vandrelico/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using vandrelico::err;
using vandrelico::Result;

namespace {

Result<int, std::string> half(int n) {
  if (n % 2 != 0) return err(std::string("impar"));
  return n / 2;
}

TEST(Result, CarriesValueOrError) {
  auto a = half(8);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, 4);
  auto b = half(3);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), "impar");
}

TEST(Result, SameTypeForValueAndErrorStaysDistinct) {
  Result<std::string, std::string> v = std::string("valor");
  // err() selects the variant's second slot by index, so equal types cannot be confused.
  Result<std::string, std::string> e = err(std::string("fallo"));
  EXPECT_TRUE(v.ok());
  EXPECT_FALSE(e.ok());
  EXPECT_EQ(e.error(), "fallo");
}

TEST(Result, MovesOnlyValues) {
  Result<std::unique_ptr<int>, int> r = std::make_unique<int>(7);
  // std::move picks the rvalue value(), which lets the pointer move out; a unique_ptr cannot be
  // copied.
  std::unique_ptr<int> p = std::move(r).value();
  EXPECT_EQ(*p, 7);
}

TEST(Result, VoidCarriesOnlyError) {
  // With no value to carry, default construction means success.
  Result<void, int> ok;
  Result<void, int> bad = err(5);
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(bad.error(), 5);
}

}  // namespace
