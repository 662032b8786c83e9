import { useRef, useState } from 'react';
import { useLocale } from '../../i18n/LocaleContext';

/** A one-line box that commits on Enter or on leaving it and cancels on Escape — once. */
export function LineBox({
  initial,
  label,
  className,
  onCommit,
  onCancel,
}: {
  initial: string;
  label: string;
  className?: string;
  onCommit: (text: string) => void;
  onCancel: () => void;
}) {
  const { t } = useLocale();
  const [text, setText] = useState(initial);
  // Enter and Escape unmount the box, and the blur that follows must not end it again.
  const ended = useRef(false);
  const finish = (commit: boolean) => {
    if (ended.current) return;
    ended.current = true;
    if (commit) onCommit(text);
    else onCancel();
  };
  return (
    <input
      className={className ? `input ${className}` : 'input'}
      aria-label={t(label)}
      autoFocus
      value={text}
      onChange={(event) => setText(event.target.value)}
      onBlur={() => finish(true)}
      onKeyDown={(event) => {
        if (event.nativeEvent.isComposing) return;
        if (event.key === 'Enter') {
          event.preventDefault();
          finish(true);
        } else if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          finish(false);
        }
      }}
    />
  );
}
