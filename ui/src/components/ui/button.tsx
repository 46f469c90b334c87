import { forwardRef, type ButtonHTMLAttributes } from "react";
import { mergeClasses } from "@/lib/utils";

export type ButtonVariant = "default" | "action" | "destructive" | "outline" | "capsule" | "secondary" | "ghost" | "link";
export type ButtonSize = "default" | "sm" | "lg" | "icon";

const variants: Record<ButtonVariant, string> = {
  default: "bg-action text-action-foreground hover:opacity-90",
  action: "bg-action text-action-foreground hover:opacity-90",
  destructive: "border border-input bg-transparent text-foreground hover:border-input-hover hover:bg-accent",
  outline: "border border-input bg-transparent hover:border-input-hover hover:bg-accent hover:text-accent-foreground",
  capsule: "rounded-full border border-capsule-border bg-capsule hover:bg-accent",
  secondary: "bg-secondary text-secondary-foreground hover:opacity-80",
  ghost: "hover:bg-accent hover:text-accent-foreground",
  link: "text-foreground underline underline-offset-4 hover:no-underline",
};

const sizes: Record<ButtonSize, string> = {
  default: "h-field-h px-4 py-2",
  sm: "h-control-h-compact px-3",
  lg: "h-11 px-8",
  icon: "h-9 w-9 p-0",
};

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "default", size = "default", className, type = "button", ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={mergeClasses(
        "inline-flex items-center justify-center gap-2 whitespace-nowrap rounded-md text-sm font-medium",
        "transition-colors motion-reduce:transition-none",
        "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-background",
        "disabled:pointer-events-none disabled:opacity-50 [&_svg]:pointer-events-none [&_svg]:size-4 [&_svg]:shrink-0",
        variants[variant],
        sizes[size],
        className,
      )}
      {...rest}
    />
  );
});
