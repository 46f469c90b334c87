import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { HeldCover } from "./HeldCover";

function Window({ held }: { held: boolean }) {
  return (
    <>
      <button type="button">Save</button>
      <div className="relative">
        <input aria-label="name" />
        <button type="button">row</button>
        <HeldCover on={held} />
      </div>
    </>
  );
}

const focused = () => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent ?? null;
const cover = () => document.querySelector("[data-held-cover]");

describe("HeldCover", () => {
  it("lets go of a field that kept the focus when the hold begins, and draws the cover", () => {
    const { rerender } = render(<Window held={false} />);
    screen.getByLabelText("name").focus();
    expect(cover()).toBeNull();
    rerender(<Window held />);
    expect(document.activeElement).toBe(document.body);
    expect(cover()).not.toBeNull();
  });

  it.each([
    ["the field", () => screen.getByLabelText("name")],
    ["a row", () => screen.getByText("row")],
  ])("gives %s no focus while held, and takes it again once the hold ends", (_, target) => {
    const { rerender } = render(<Window held />);
    target().focus();
    expect(document.activeElement).toBe(document.body);
    rerender(<Window held={false} />);
    expect(cover()).toBeNull();
    target().focus();
    expect(document.activeElement).toBe(target());
  });

  it("leaves the focus outside the held part where it is", () => {
    const { rerender } = render(<Window held={false} />);
    screen.getByText("Save").focus();
    rerender(<Window held />);
    expect(focused()).toBe("Save");
    screen.getByText("Save").blur();
    screen.getByText("Save").focus();
    expect(focused()).toBe("Save");
  });
});
