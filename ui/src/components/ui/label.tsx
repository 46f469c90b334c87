import { forwardRef, type ComponentPropsWithoutRef, type ElementRef } from "react";
import * as LabelPrimitive from "@radix-ui/react-label";
import { mergeClasses } from "@/lib/utils";

export const Label = forwardRef<ElementRef<typeof LabelPrimitive.Root>, ComponentPropsWithoutRef<typeof LabelPrimitive.Root>>(
  function Label({ className, ...rest }, ref) {
    return (
      <LabelPrimitive.Root
        ref={ref}
        className={mergeClasses("text-xs font-normal leading-4 text-muted-foreground", className)}
        {...rest}
      />
    );
  },
);
