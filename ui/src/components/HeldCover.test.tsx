import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { HeldCover } from "./HeldCover";

function Window({ held, settingsOff = false }: { held: boolean; settingsOff?: boolean }) {
  return (
    <>
      <button type="button">Save</button>
      <button type="button" disabled>
        Undo
      </button>
      <div className="relative">
        <input aria-label="name" />
        <button type="button">row</button>
        <HeldCover on={held} />
      </div>
      <button type="button" disabled={settingsOff}>
        Settings
      </button>
    </>
  );
}

const element = (name: string) => (name === "name" ? screen.getByLabelText("name") : screen.getByText(name));
const focused = () => {
  const e = document.activeElement;
  return e === document.body ? "nothing" : (e?.getAttribute("aria-label") ?? e?.textContent);
};
const cover = () => document.querySelector("[data-held-cover]");

describe("HeldCover", () => {
  it("lets go of a field that kept the focus when the hold begins, and draws the cover", () => {
    const { rerender } = render(<Window held={false} />);
    element("name").focus();
    expect(cover()).toBeNull();
    rerender(<Window held />);
    expect(focused()).toBe("nothing");
    expect(cover()).not.toBeNull();
  });

  // Where the focus was, where it is sent inside the held part, and where it ends.
  it.each([
    ["Save", "row", "Settings"],
    ["Save", "name", "Settings"],
    ["nothing", "row", "Settings"],
    ["Settings", "name", "Save"],
    ["Settings", "row", "Save"],
  ])("while held, focus from %s sent to the %s passes over the part to %s", (from, to, ends) => {
    render(<Window held />);
    if (from !== "nothing") element(from).focus();
    element(to).focus();
    expect(focused()).toBe(ends);
  });

  it("lets the focus go when nothing beyond the part can take it", () => {
    render(<Window held settingsOff />);
    element("row").focus();
    expect(focused()).toBe("nothing");
  });

  it("takes nothing once the hold ends", () => {
    const { rerender } = render(<Window held />);
    rerender(<Window held={false} />);
    expect(cover()).toBeNull();
    element("Save").focus();
    element("name").focus();
    expect(focused()).toBe("name");
  });
});
