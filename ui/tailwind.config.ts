import type { Config } from "tailwindcss";

// Every colour, height and radius the screens use comes from the tokens of src/index.css.
const v = (name: string) => `var(--${name})`;

export default {
  darkMode: "class",
  content: ["./index.html", "./src/**/*.{ts,tsx}"],
  theme: {
    extend: {
      colors: {
        "background-deep": v("background-deep"),
        background: v("background"),
        foreground: v("foreground"),
        card: v("card"),
        elevated: v("elevated"),
        border: v("border"),
        input: v("input"),
        "input-hover": v("input-hover"),
        ring: v("ring"),
        "ring-tint": v("ring-tint"),
        "field-bg": v("field-bg"),
        "field-border": v("field-border"),
        popover: { DEFAULT: v("popover"), foreground: v("popover-foreground") },
        muted: { DEFAULT: v("muted"), foreground: v("muted-foreground"), half: v("muted-half") },
        "subtle-foreground": v("subtle-foreground"),
        accent: { DEFAULT: v("accent"), foreground: v("accent-foreground") },
        secondary: { DEFAULT: v("secondary"), foreground: v("secondary-foreground") },
        primary: { DEFAULT: v("primary"), foreground: v("primary-foreground"), text: v("primary-text"), tint: v("primary-tint") },
        destructive: { DEFAULT: v("destructive"), foreground: v("destructive-foreground") },
        action: { DEFAULT: v("action"), foreground: v("action-foreground") },
        "brand-red": v("brand-red"),
        status: {
          loop: v("status-loop"),
          "loop-tint": v("status-loop-tint"),
          empty: v("status-empty"),
          warn: v("status-warn"),
          "warn-tint": v("status-warn-tint"),
        },
        "wave-rest": v("wave-rest"),
        capsule: { DEFAULT: v("capsule"), border: v("capsule-border") },
        overlay: v("overlay"),
      },
      borderColor: { DEFAULT: v("border") },
      fontFamily: { sans: v("font-sans"), mono: v("font-mono") },
      fontSize: { row: v("font-size-row"), status: v("font-size-status") },
      borderRadius: {
        xs: v("radius-xs"),
        sm: "calc(var(--radius) - 8px)",
        md: "calc(var(--radius) - 4px)",
        lg: v("radius"),
        xl: v("radius-xl"),
      },
      spacing: {
        "pad-x": v("pad-x"),
        "header-h": v("header-h"),
        "footer-h": v("footer-h"),
        "row-h-compact": v("row-h-compact"),
        "group-h": v("group-h"),
        "control-h-compact": v("control-h-compact"),
        "field-h": v("field-h"),
        "panel-w": v("panel-w"),
      },
      maxWidth: { measure: "65ch" },
      transitionTimingFunction: { DEFAULT: "cubic-bezier(.4, 0, .2, 1)" },
      transitionDuration: { DEFAULT: "150ms" },
      zIndex: { 40: "40", 50: "50", 70: "70" },
      keyframes: {
        "tooltip-in": { from: { opacity: "0", transform: "scale(.95)" }, to: { opacity: "1", transform: "scale(1)" } },
        "tooltip-out": { from: { opacity: "1" }, to: { opacity: "0" } },
      },
      animation: {
        "tooltip-in": "tooltip-in .15s cubic-bezier(.4, 0, .2, 1)",
        "tooltip-out": "tooltip-out .1s cubic-bezier(.4, 0, .2, 1)",
      },
    },
  },
  plugins: [],
} satisfies Config;
