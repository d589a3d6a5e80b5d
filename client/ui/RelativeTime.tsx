import * as Tooltip from '@radix-ui/react-tooltip';
import { absoluteText, parseTime, relativeText } from './relativeTime';

export function RelativeTime({ value }: { value: string | null | undefined }) {
  const date = parseTime(value);
  if (!date) return <span className="relative-time">N/A</span>;
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        {/* Focusable so keyboard users can read the exact time in its tooltip. */}
        {/* eslint-disable-next-line jsx-a11y/no-noninteractive-tabindex */}
        <time className="relative-time" dateTime={date.toISOString()} tabIndex={0}>
          {relativeText(date)}
        </time>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tooltip" sideOffset={6}>
          {absoluteText(date)}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}
