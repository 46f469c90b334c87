import { forwardRef, useId, type InputHTMLAttributes } from "react";
import { mergeClasses } from "@/lib/utils";

export const fieldLook =
  "w-full h-field-h rounded-md border border-field-border bg-field-bg text-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-background disabled:cursor-not-allowed disabled:opacity-50";

export interface InputProps extends InputHTMLAttributes<HTMLInputElement> {
  sufijo?: string | null;
}

export const Input = forwardRef<HTMLInputElement, InputProps>(function Input(
  { type = "text", sufijo, className, "aria-describedby": describedBy, ...rest },
  ref,
) {
  const suffixId = useId();
  const hasSuffix = sufijo != null && sufijo !== "";
  const describedByAll = [describedBy, hasSuffix ? suffixId : null].filter(Boolean).join(" ") || undefined;
  const input = (
    <input
      ref={ref}
      type={type}
      aria-describedby={describedByAll}
      className={mergeClasses(
        fieldLook,
        "px-3 py-2 text-base placeholder:text-muted-foreground md:text-sm",
        hasSuffix && "pr-20",
        className,
      )}
      {...rest}
    />
  );
  if (!hasSuffix) return input;
  return (
    <div className="relative w-full">
      {input}
      <span
        id={suffixId}
        data-sufijo-campo="true"
        className="pointer-events-none absolute right-3 top-1/2 -translate-y-1/2 font-mono text-[10px] tabular-nums text-muted-foreground"
      >
        {sufijo}
      </span>
    </div>
  );
});
