import { useEffect, useState } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { dayMarkAt } from './day';

// Hand-drawn 24 × 24 marks: a sun with eight rays, a crescent moon with a star.
function Sun() {
  return (
    <svg className="day-sun" width="24" height="24" viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <circle cx="12" cy="12" r="4.5" fill="#e8a317" />
      <g stroke="#e8a317" strokeWidth="1.8" strokeLinecap="round">
        <path d="M12 2.5v2.5M12 19v2.5M2.5 12H5M19 12h2.5M5.3 5.3l1.8 1.8M16.9 16.9l1.8 1.8M5.3 18.7l1.8-1.8M16.9 7.1l1.8-1.8" />
      </g>
    </svg>
  );
}

function Moon() {
  return (
    <svg className="night-moon" width="24" height="24" viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <path d="M15.5 3.5a8.5 8.5 0 1 0 5 14.6A7 7 0 0 1 15.5 3.5z" fill="#5b6fb0" />
      <path d="M18 5.5l.6 1.4 1.4.6-1.4.6-.6 1.4-.6-1.4-1.4-.6 1.4-.6z" fill="#5b6fb0" />
    </svg>
  );
}

/** Sun from 06:00 to 17:59 in the account's zone, moon otherwise. */
export function DayNightIcon() {
  const { timezone } = useLocale();
  const [mark, setMark] = useState(() => dayMarkAt(timezone));
  useEffect(() => {
    const check = () => setMark(dayMarkAt(timezone));
    check();
    const timer = window.setInterval(check, 60_000);
    const onVisible = () => {
      if (document.visibilityState === 'visible') check();
    };
    window.addEventListener('focus', check);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener('focus', check);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [timezone]);
  return mark === 'day-sun' ? <Sun /> : <Moon />;
}
