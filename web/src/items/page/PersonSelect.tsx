import { Field } from '../../ui/fields';
import type { Item } from '../api';

/** A choice among the account's people, "—" for none. */
export function PersonSelect({
  label,
  people,
  value,
  onChange,
}: {
  label: string;
  people: Item[];
  value: string;
  onChange: (id: string) => void;
}) {
  return (
    <Field label={label}>
      <select className="input" value={value} onChange={(event) => onChange(event.target.value)}>
        <option value="">—</option>
        {people.map((person) => (
          <option key={person.id} value={person.id}>
            {person.title}
          </option>
        ))}
      </select>
    </Field>
  );
}
