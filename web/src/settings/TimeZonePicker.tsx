// The time-zone field: a trigger button and a searchable list in a popover.
import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { AnchoredPopover } from '../ui/AnchoredPopover';
import { fillText, type SettingsTexts } from './texts';
import { matchZones, zoneOptions } from './zones';

export function TimeZonePicker({
  value,
  current,
  onChange,
  disabled,
  texts,
  id,
}: {
  value: string;
  /** The account's saved zone, kept in the list even when the platform list lacks it. */
  current: string;
  onChange: (zone: string) => void;
  disabled?: boolean;
  texts: SettingsTexts;
  id?: string;
}) {
  const trigger = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [active, setActive] = useState(0);
  const baseId = useId();
  const panelId = `${baseId}-panel`;
  const listId = `${baseId}-list`;
  const optionId = (index: number) => `${baseId}-option-${index}`;

  const zones = useMemo(() => zoneOptions(current), [current]);
  const matches = useMemo(() => matchZones(zones, search), [zones, search]);

  useEffect(() => {
    if (!open) return;
    document.getElementById(optionId(active))?.scrollIntoView?.({ block: 'nearest' });
    // optionId is derived from the stable id
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, active, search]);

  const toggle = () => {
    setSearch('');
    setActive(Math.max(0, zones.indexOf(value)));
    setOpen((was) => !was);
  };

  const choose = (zone: string) => {
    onChange(zone);
    setOpen(false);
    trigger.current?.focus({ preventScroll: true });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    const last = matches.length - 1;
    switch (event.key) {
      case 'ArrowDown':
        event.preventDefault();
        setActive((index) => Math.min(index + 1, last));
        return;
      case 'ArrowUp':
        event.preventDefault();
        setActive((index) => Math.max(index - 1, 0));
        return;
      case 'Home':
      case 'End':
        // With text typed these keys move the text cursor.
        if (search) return;
        event.preventDefault();
        setActive(event.key === 'Home' ? 0 : Math.max(last, 0));
        return;
      case 'Enter':
        event.preventDefault();
        if (matches[active] !== undefined) choose(matches[active]);
        return;
      default:
    }
  };

  return (
    <>
      <button
        ref={trigger}
        id={id}
        type="button"
        className="input timezone-trigger"
        aria-label={`${texts.selectZone}: ${value}`}
        aria-haspopup="dialog"
        aria-expanded={open}
        aria-controls={open ? panelId : undefined}
        disabled={disabled}
        onClick={toggle}
      >
        <span className="timezone-value">{value}</span> <span aria-hidden="true">⌄</span>
      </button>
      {open && (
        <AnchoredPopover
          anchor={trigger.current}
          label={texts.selectZone}
          id={panelId}
          className="timezone-panel"
          onClose={() => setOpen(false)}
        >
          <input
            className="input timezone-search"
            role="combobox"
            aria-label={texts.searchZones}
            placeholder={texts.searchZones}
            aria-expanded="true"
            aria-controls={listId}
            aria-activedescendant={matches.length > 0 ? optionId(active) : undefined}
            autoComplete="off"
            spellCheck={false}
            value={search}
            onChange={(event) => {
              setSearch(event.target.value);
              setActive(0);
            }}
            onKeyDown={onKeyDown}
          />
          <p className="timezone-status" role="status">
            {fillText(texts.zoneCount, matches.length, zones.length)}
          </p>
          {matches.length === 0 ? (
            <p className="timezone-empty">{texts.noZones}</p>
          ) : (
            <ul id={listId} className="timezone-options" role="listbox" aria-label={texts.selectZone}>
              {matches.map((zone, index) => (
                <li
                  key={zone}
                  id={optionId(index)}
                  role="option"
                  aria-selected={zone === value}
                  className={index === active ? 'timezone-option active' : 'timezone-option'}
                  // Keep the focus in the search box.
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => choose(zone)}
                >
                  {zone}
                  {zone === value && <span aria-hidden="true"> ✓</span>}
                </li>
              ))}
            </ul>
          )}
        </AnchoredPopover>
      )}
    </>
  );
}
