import { describe, expect, it } from "vitest";
import { appReducer } from "@/app/state";
import { FakeClient, flowHarness } from "@/test/fake-client";
import { coded, profile } from "@/test/fixtures";
import { openSettings } from "./settings";

describe("openSettings", () => {
  it("opens the dialog at once and fetches the profile once, even when asked again meanwhile", async () => {
    const fake = new FakeClient();
    const { ctx, state } = flowHarness({}, fake);
    const first = openSettings(ctx);
    expect(state().window.settingsOpen).toBe(true);
    await openSettings(ctx);
    await fake.answer("getProfile", profile);
    await first;
    expect(state().scene.profile).toBe(profile);
    expect(fake.names()).toEqual(["getProfile"]);
  });

  it("fetches nothing when an open already loaded the profile", async () => {
    const fake = new FakeClient();
    const { ctx, state } = flowHarness((s) => appReducer(s, { type: "scene/profileLoaded", profile }), fake);
    await openSettings(ctx);
    expect(state().window.settingsOpen).toBe(true);
    expect(fake.names()).toEqual([]);
  });

  it("ignores a failed fetch: the dialog stays open without a profile and no banner shows", async () => {
    const fake = new FakeClient();
    const { ctx, state } = flowHarness({}, fake);
    const done = openSettings(ctx);
    await fake.refuse("getProfile", coded("profile.failed"));
    await done;
    expect(state().window.settingsOpen).toBe(true);
    expect(state().scene.profile).toBeNull();
    expect(state().window.errors).toEqual([]);
  });
});
